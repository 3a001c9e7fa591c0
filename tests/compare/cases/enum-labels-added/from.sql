create type public.loai_chung_tu as enum ('PT', 'PC', 'HD');
create table public.chung_tu (
    id integer primary key,
    loai public.loai_chung_tu not null default 'PT',
    so_tien numeric(18,2)
);
insert into public.chung_tu values (1, 'PT', 100000), (2, 'HD', 250000.50), (3, 'PC', null);
