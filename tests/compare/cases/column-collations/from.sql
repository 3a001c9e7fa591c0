create table public.t(id integer primary key, a text, b text collate "C", c varchar(10),
                      d text collate "POSIX", tags text[]);
create table public.k(id integer, ten text, ma varchar(10) collate "C");
create index k_ten_idx on public.k(ten);
create unique index k_ma_idx on public.k(ma);
create view public.k_v as select id, ten, ma from public.k where ten <> '';
insert into public.t values (1, 'b', 'B', 'x', 'd', '{a,B}'), (2, null, 'a', null, null, null);
insert into public.k values (1, 'Bình', 'a'), (2, 'an', 'B');
