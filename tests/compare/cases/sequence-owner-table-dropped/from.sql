create table public.old(id integer);
create table public.t(id integer);
create sequence public.s owned by public.old.id;
select setval('public.s', 42);
