create schema a;
create schema b;
create schema moi;
create table a.t(id integer, x text, y text);
create table b.t(id integer, x text);
create table moi.t(id integer primary key);
create table public.t(id integer);
