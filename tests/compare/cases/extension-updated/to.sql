create schema tien_ich;
create extension pg_trgm with schema public version '1.6';
create table public.khach_hang (id integer primary key, ten_kh varchar(200));
