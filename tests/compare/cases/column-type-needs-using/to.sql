-- text to integer, integer to boolean, varchar to an enumeration, an enumeration to text:
-- the first three have no assignment cast; the old defaults do not convert.
create type public.state as enum ('new', 'open', 'done');
create table public.item(id integer primary key,
                         code integer not null default 0,
                         active boolean default true,
                         status public.state not null default 'new',
                         kind text,
                         note varchar(20));
create index item_code on public.item(code);
create view public.item_codes as select id, code, status from public.item;
