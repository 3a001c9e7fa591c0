-- Labels added first, in the middle and last; a default and a new column use new labels.
create type public.loai_chung_tu as enum ('BN', 'BC', 'PT', 'PC', 'NK', 'XK', 'HD', 'BT');
create table public.chung_tu (
    id integer primary key,
    loai public.loai_chung_tu not null default 'BT',
    so_tien numeric(18,2),
    loai_goc public.loai_chung_tu default 'NK'
);
