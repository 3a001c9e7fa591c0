create table public.kh(id integer primary key, dien_thoai varchar(20)[]);
