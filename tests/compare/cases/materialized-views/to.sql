create table public.customer(id integer primary key, name varchar(80) not null, region text);
create table public.sale(id integer primary key, customer_id integer references public.customer(id),
                         amount numeric(12,2) not null);
create materialized view public.sale_total as
    select c.id, c.name, sum(s.amount) as total
    from public.customer c join public.sale s on s.customer_id = c.id group by c.id, c.name;
create unique index sale_total_id on public.sale_total(id);
create index sale_total_name on public.sale_total(name);
create materialized view public.region_count as
    select region, count(*) as n from public.customer where region is not null group by region;
create view public.customer_names as select id, name from public.customer;
-- A new one, over another materialized view, and a plain view over it.
create materialized view public.top_customer as select id, name from public.sale_total where total > 5;
create view public.top_names as select name from public.top_customer;
