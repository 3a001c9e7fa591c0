create table public.t(id integer, a text, b text collate "und-x-icu");
create index t_a_idx on public.t(a);
insert into public.t values (1, 'a', 'b'), (2, 'B', null);
