create table public.kh(id integer primary key, dien_thoai varchar(20));
insert into public.kh values (1, '0905123456'), (2, null);
