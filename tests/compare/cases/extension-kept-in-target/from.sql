-- The customer added an extension of his own: the upgrade leaves it alone.
create extension hstore with schema public;
create table public.khach_hang (id integer primary key, ten_kh varchar(200));
insert into public.khach_hang values (1, 'Công ty Bình Minh');
