create domain public.ma_tk as varchar(20) check (value ~ '^[0-9]+$');
create domain public.so_tien as numeric(18,2) default 0 constraint so_tien_duong check (value >= 0)
    constraint so_tien_tran check (value < 1000000);
create domain public.ty_le as numeric(5,2) check (value between 0 and 100);
create table public.t(id integer, tk public.ma_tk, tien public.so_tien, tl public.ty_le);
