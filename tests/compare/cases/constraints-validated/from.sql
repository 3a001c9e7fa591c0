create table public.khach(id integer primary key, ten text);
create table public.phieu(id integer primary key, khach_id integer, so_tien numeric(12, 2), loai text);
create table public.phieu_cu() inherits (public.phieu);
insert into public.khach values (1, 'An'), (2, 'Bình');
insert into public.phieu values (1, 1, 100, 'thu'), (2, null, 50, 'chi');
insert into public.phieu_cu values (3, 2, 10, 'thu');
alter table public.phieu add constraint phieu_khach_fkey foreign key (khach_id) references public.khach(id) not valid;
alter table public.phieu add constraint phieu_so_tien_check check (so_tien >= 0) not valid;
alter table public.phieu add constraint phieu_loai_check check (loai in ('thu', 'chi')) not valid;
