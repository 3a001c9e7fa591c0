create schema bc;
create table public.t(id integer, so integer);
create view public.v1 as select id, so from public.t;
create view bc.v2 as select id, so from public.v1;
