create table public.customer(id integer primary key, name varchar(40) not null, region text);
create table public.sale(id integer primary key, customer_id integer references public.customer(id),
                         amount numeric(12,2) not null);
-- A materialized view over a column whose type changes, with an index of its own.
create materialized view public.sale_total as
    select c.id, c.name, sum(s.amount) as total
    from public.customer c join public.sale s on s.customer_id = c.id group by c.id, c.name;
create unique index sale_total_id on public.sale_total(id);
-- One the master lacks, one whose query changes, one that becomes a plain view.
create materialized view public.old_summary as select count(*) as n from public.sale;
create materialized view public.region_count as select region, count(*) as n from public.customer group by region;
create materialized view public.customer_names as select id, name from public.customer;
insert into public.customer values (1, 'An', 'North'), (2, 'Binh', 'South');
insert into public.sale values (1, 1, 10.50), (2, 1, 4.25), (3, 2, 7.00);
refresh materialized view public.sale_total;
