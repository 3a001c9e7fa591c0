create type public.dia_chi as (so_nha varchar(50), tinh varchar(100));
create type public."Loại" as enum ('PT', 'PC', 'Hóa đơn');
create type public.cap as (a integer, "Tên" text);
create table public.kh(id integer, dc public.dia_chi, loai public."Loại" default 'PT', c public.cap);
