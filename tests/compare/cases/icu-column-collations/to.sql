create table public.t(id integer, a text collate "und-x-icu", b text);
create index t_a_idx on public.t(a);
create table public.moi(id integer, ten text collate "und-x-icu");
