create type public.state as enum ('new', 'open', 'done');
create table public.item(id integer primary key,
                         code text not null default '0',
                         active integer default 1,
                         status varchar(10) not null default 'new',
                         kind public.state,
                         note varchar(20));
create index item_code on public.item(code);
create view public.item_codes as select id, code, status from public.item;
insert into public.item(id, code, active, status, kind, note) values
    (1, '10', null, 'open', 'new', 'x'), (2, '20', null, 'done', null, 'y'), (3, '30', null, 'new', 'done', null);
