create table public.item(id integer primary key);
