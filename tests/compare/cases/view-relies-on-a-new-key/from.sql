create table public.hang (id integer not null, ten text, nhom text);
create table public.ban (hang_id integer, so_luong integer);
insert into public.hang values (1, 'Bút', 'vpp'), (2, 'Vở', 'vpp');
insert into public.ban values (1, 3), (1, 2), (2, 5);
