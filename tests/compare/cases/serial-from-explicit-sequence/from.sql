-- The key column draws from a sequence made by hand, not owned by the column.
create sequence public.customer_id_seq;
create table public.customer(id integer not null default nextval('public.customer_id_seq') primary key,
                             name text not null);
create table public.invoice(id integer primary key, customer_id integer references public.customer(id));
insert into public.customer(name) values ('An'), ('Binh'), ('Chi');
insert into public.invoice values (1, 1), (2, 3);
