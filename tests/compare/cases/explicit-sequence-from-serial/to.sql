-- The master writes the key's sequence out: a bigint sequence owned by the column.
create sequence public.customer_id_seq;
create table public.customer(id integer not null default nextval('public.customer_id_seq') primary key,
                             name text not null);
alter sequence public.customer_id_seq owned by public.customer.id;
create table public.invoice(id integer primary key, customer_id integer references public.customer(id));
