create table public.khach(id integer primary key, ten text, loai text);
insert into public.khach values (1, 'An', 'le');
create function public.ghi_nhan() returns trigger language plpgsql as 'begin return new; end';
create trigger khach_loai before update of loai on public.khach for each row execute function public.ghi_nhan();
create policy khach_le on public.khach using (loai <> 'x');
