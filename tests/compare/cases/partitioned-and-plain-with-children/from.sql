-- A partitioned table the master has plain, and a plain one with inheritance children the master
-- has partitioned; every child keeps its rows. (The plain parent holds none of its own: a table
-- made again loses them, which the data-loss check refuses.)
create table public.nhat_ky (id integer not null, nam integer not null, ghi text) partition by list (nam);
create table public.nhat_ky_2024 partition of public.nhat_ky for values in (2024);
insert into public.nhat_ky values (1, 2024, 'a');
create table public.kho (id integer not null, nam integer not null);
create table public.kho_2024 () inherits (public.kho);
insert into public.kho_2024 values (2, 2024);
