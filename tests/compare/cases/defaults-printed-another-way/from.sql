create table public.nhat_ky(id integer primary key);
insert into public.nhat_ky values (1), (2);
