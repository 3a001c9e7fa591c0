create type public.dia_chi as (so_nha varchar(50), tinh varchar(100));
create type public.old_t as (x integer);
create type public."Loại" as enum ('PT', 'PC', 'Hóa đơn');
create table public.kh(id integer, dc public.dia_chi);
insert into public.kh values (1, row('12', 'Huế')), (2, null);
