create table public.item(id integer primary key, code text not null default '0');
create index item_code on public.item(code);
create view public.item_codes as select id, code from public.item;
insert into public.item values (1, '10'), (2, 'A-20'), (3, '30');
