create table public.customer(id serial primary key, name text not null);
create table public.invoice(id integer primary key, customer_id integer references public.customer(id));
insert into public.customer(name) values ('An'), ('Binh'), ('Chi');
insert into public.invoice values (1, 1), (2, 3);
