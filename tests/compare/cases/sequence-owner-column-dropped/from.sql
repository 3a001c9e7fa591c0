create table public.t(id integer, old integer);
create sequence public.s owned by public.t.old;
select setval('public.s', 43);
