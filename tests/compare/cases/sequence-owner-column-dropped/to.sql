create table public.t(id integer);
create sequence public.s;
