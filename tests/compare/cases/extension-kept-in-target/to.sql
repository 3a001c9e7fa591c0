create table public.khach_hang (id integer primary key, ten_kh varchar(200), ma_so_thue varchar(14));
