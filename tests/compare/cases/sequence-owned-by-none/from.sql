create table public.t(id integer);
create sequence public.s owned by public.t.id;
select setval('public.s', 12);
