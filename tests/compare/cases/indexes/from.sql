create table public.t(id integer, ten text, ngay date, flag boolean, tags text[]);
create index t_ten_idx on public.t(ten);
create index t_ngay_idx on public.t(ngay);
create index t_gone_idx on public.t(flag);
create unique index t_id_partial on public.t(id) where flag;
insert into public.t values (1, 'An', '2024-01-01', true, '{a}'), (2, 'Bình', null, false, null);
