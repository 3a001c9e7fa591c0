create domain public.ma_tk as varchar(20) check (value <> '');
create domain public.so_tien as numeric(18,2) constraint so_tien_duong check (value >= 0);
create domain public.cu as integer check (value > 0);
create table public.t(id integer, tk public.ma_tk, tien public.so_tien, c public.cu);
insert into public.t values (1, '111', 5, 1), (2, '331', 0, null);
