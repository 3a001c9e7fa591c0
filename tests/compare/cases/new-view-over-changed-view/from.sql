create table public.t(id integer, so integer);
create view public.v1 as select id from public.t;
insert into public.t values (1, 2);
