create table public.t(id integer primary key, a text collate "C", b text, c varchar(20) collate "POSIX",
                      d text collate "C", tags text[] collate "C", added text collate "C",
                      added_array varchar(5)[] collate "POSIX");
create table public.k(id integer, ten text collate "C", ma varchar(10));
create index k_ten_idx on public.k(ten);
create unique index k_ma_idx on public.k(ma);
create view public.k_v as select id, ten, ma from public.k where ten <> '';
create table public.moi(id integer, ten text collate "C", ma varchar(5)[] collate "POSIX", x text);
