create schema bc;
create table public.t(id integer, ten varchar(10), so integer);
create view public.v1 as select id, ten, so from public.t;
create view public.v2 as select id, so from public.v1 where so > 0;
create view bc.v3 as select id from public.v2;
create view public.v_old as select id from public.v2;
insert into public.t values (1, 'a', 5), (2, 'b', -1);
