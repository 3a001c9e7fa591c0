update public.item set code = '20' where code = 'A-20';
