create schema bc;
create table public.t(id integer, ten varchar(40), so bigint);
create view public.v1 as select id, ten, so from public.t;
create view public.v2 as select id, so, ten from public.v1 where so >= 0;
create view bc.v3 as select id, ten from public.v2;
create view bc.v4 as select count(*) as n from bc.v3;
