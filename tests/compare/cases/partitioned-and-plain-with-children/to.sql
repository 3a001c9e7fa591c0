create table public.nhat_ky (id integer not null, nam integer not null, ghi text);
create table public.nhat_ky_2024 (id integer not null, nam integer not null, ghi text);
create table public.kho (id integer not null, nam integer not null) partition by list (nam);
create table public.kho_2024 partition of public.kho for values in (2024);
