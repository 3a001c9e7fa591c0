-- The partition already has a key and an index of its own that match the parent's new ones.
create table public.so (id integer not null, ngay date not null, ma text not null, v text) partition by range (ngay);
create table public.so_2024 partition of public.so for values from ('2024-01-01') to ('2025-01-01');
create table public.so_2025 partition of public.so for values from ('2025-01-01') to ('2026-01-01');
alter table public.so_2024 add constraint so_2024_pkey primary key (id, ngay);
create unique index so_2024_ma_ngay_key on public.so_2024 (ma, ngay);
insert into public.so values (1, '2024-02-02', 'a', 'x'), (2, '2025-03-03', 'b', 'y');
