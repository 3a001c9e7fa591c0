create table public.customer(id serial primary key, name text not null);
create table public.invoice(id integer primary key, customer_id integer references public.customer(id));
