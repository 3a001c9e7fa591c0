create table public.chung_tu (
    id integer primary key,
    loai varchar(2) not null default 'PT',
    so_tien numeric(18,2)
);
insert into public.chung_tu values (1, 'PT', 100000), (2, 'HD', 250000.50);
