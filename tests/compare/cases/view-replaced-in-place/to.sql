create table public.khach(id integer primary key, ten text, so_du numeric(12, 2), vung text);
-- the query changes and a column comes after the others: the view is replaced in place
create view public.khach_no as select id, ten, so_du, vung from public.khach where so_du <= 0;
comment on view public.khach_no is 'Khách còn nợ';
create view public.tong_no as select sum(so_du) as tong from public.khach_no;
create function public.ds_khach_no() returns setof public.khach_no language sql stable
    as 'select * from public.khach_no';
