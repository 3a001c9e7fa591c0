create table public.khach(id integer primary key, ten text, so_du numeric(12, 2), loai varchar(10));
create view public.khach_no as select id, ten, so_du from public.khach where so_du <= 0;
create function public.ds_khach_no() returns setof public.khach_no language sql stable
    as 'select * from public.khach_no';
create function public.dem_khach_no() returns bigint language sql stable
    as 'select count(*) from public.ds_khach_no()';
create type public.tien as (so numeric(12, 2), loai text);
create function public.gia_tri(t public.tien) returns numeric language sql immutable as 'select t.so';
create table public.so_tien(id integer, gia public.tien);
create function public.ghi_nhan() returns trigger language plpgsql as 'begin return new; end';
create trigger khach_loai before update of loai on public.khach for each row execute function public.ghi_nhan();
create policy khach_le on public.khach using (loai <> 'x');
