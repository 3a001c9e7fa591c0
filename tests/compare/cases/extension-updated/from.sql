-- An older pg_trgm in another schema.
create schema tien_ich;
create extension pg_trgm with schema tien_ich version '1.3';
create table public.khach_hang (id integer primary key, ten_kh varchar(200));
insert into public.khach_hang values (1, 'Nguyễn Văn An');
