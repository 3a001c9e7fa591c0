create table public.item(id integer primary key, code integer not null default 0);
create index item_code on public.item(code);
create view public.item_codes as select id, code from public.item;
