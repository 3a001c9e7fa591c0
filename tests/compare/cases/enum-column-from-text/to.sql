-- A text column becomes an enumeration: its default goes before the change and comes back
-- after it.
create type public.loai_chung_tu as enum ('PT', 'PC', 'HD');
create table public.chung_tu (
    id integer primary key,
    loai public.loai_chung_tu not null default 'PT',
    so_tien numeric(18,2)
);
