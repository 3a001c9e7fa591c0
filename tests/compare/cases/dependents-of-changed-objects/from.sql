create table public.khach(id integer primary key, ten text, so_du numeric(12, 2), loai text);
insert into public.khach values (1, 'An', 10, 'le'), (2, 'Bình', -5, 'si');
-- a view whose definition changes, with a function whose result is the view's row
create view public.khach_no as select id, ten, so_du from public.khach where so_du < 0;
create function public.ds_khach_no() returns setof public.khach_no language sql stable
    as 'select * from public.khach_no';
create function public.dem_khach_no() returns bigint language sql stable
    as 'select count(*) from public.ds_khach_no()';
-- a composite type made again (an attribute retyped while a function takes it)
create type public.tien as (so numeric(10, 2), loai text);
create function public.gia_tri(t public.tien) returns numeric language sql immutable as 'select t.so';
create table public.so_tien(id integer, gia public.tien);
insert into public.so_tien values (1, (12.5, 'vnd'));
-- a column retyped under a trigger that fires on it and a policy that reads it
create function public.ghi_nhan() returns trigger language plpgsql as 'begin return new; end';
create trigger khach_loai before update of loai on public.khach for each row execute function public.ghi_nhan();
create policy khach_le on public.khach using (loai <> 'x');
-- an unrelated table dropped
create table public.cu(id integer);
