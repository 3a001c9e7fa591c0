create table public.khach(id integer primary key, ten text, loai varchar(10));
create function public.ghi_nhan() returns trigger language plpgsql as 'begin return new; end';
-- the trigger changes (the plan makes it again itself), the policy stays
create trigger khach_loai before update of loai, ten on public.khach for each row execute function public.ghi_nhan();
create policy khach_le on public.khach using (loai <> 'x');
