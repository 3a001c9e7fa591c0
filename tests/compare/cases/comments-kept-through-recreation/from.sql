create table public.so_cai(id integer primary key, tk varchar(10), so_tien numeric(12,2));
comment on table public.so_cai is 'Sổ cái';
create view public.v_so_cai as select id, tk from public.so_cai;
comment on view public.v_so_cai is 'Sổ cái theo tài khoản';
create sequence public.so_ct;
comment on sequence public.so_ct is 'Số chứng từ';
alter table public.so_cai add constraint so_tien_duong check (so_tien >= 0);
comment on constraint so_tien_duong on public.so_cai is 'Không âm';
insert into public.so_cai values (1, '111', 10), (2, '331', 0);
