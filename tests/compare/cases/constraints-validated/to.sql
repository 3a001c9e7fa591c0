create table public.khach(id integer primary key, ten text);
create table public.phieu(id integer primary key, khach_id integer, so_tien numeric(12, 2), loai text);
create table public.phieu_cu() inherits (public.phieu);
alter table public.phieu add constraint phieu_khach_fkey foreign key (khach_id) references public.khach(id);
alter table public.phieu add constraint phieu_so_tien_check check (so_tien >= 0);
alter table public.phieu add constraint phieu_loai_check check (loai in ('thu', 'chi'));
