-- Schemas the master lacks: one holding only what the upgrade drops, one that also holds a
-- function the installer does not manage (the schema stays, with a warning).
create schema staging;
create table staging.import(id integer, line text);
create sequence staging.import_no;
create schema tools;
create table tools.log(id integer, msg text);
create function tools.next_code(p integer) returns text language sql as 'select ''C'' || p';
insert into staging.import values (1, 'a');
insert into tools.log values (1, 'b');
create table public.item(id integer primary key);
insert into public.item values (1);
